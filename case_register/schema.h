#pragma once

#include "case_register/database.h"

#include <string>
#include <string_view>

namespace case_register {

// The register's schema, the same tables in SQLite and PostgreSQL (only the
// way a row gets its number differs), numbered by version:
//
//  1  register_schema (version): the schema's version, one row.
//     case_layouts (id, digest, columns): the header of a case row, a JSON
//       array of column names, kept once for every case of that header
//       (digest: its SHA-256, which the uniqueness is checked on).
//     cases (id, inn, kpp, period, saved_by, saved_at, layout, fields): one
//       row per save of a case; period is the year × 100 + the month;
//       saved_by the login name of the user who saved it; saved_at the time
//       in UTC ("2024-03-05T12:34:56Z"); fields the texts of the case row, a
//       JSON array in the order of the layout's columns. The revisions of a
//       firm's period are its rows in the order of id; the latest counts.
//       Index cases_by_firm (inn, kpp, period, id).
//  2  firms (inn, kpp, name, name_key, last_period): each firm under its
//       name of its latest period, with the name folded for the search
//       (name_key: lower case, "ё" as "е", quotes dropped, one space between
//       words), and index firms_by_name (name_key); filled from the cases on
//       migration.
inline constexpr int schema_version = 2;

// Brings the register's schema to schema_version: in one transaction, only
// when it is older, each migration in turn (a new register starts from
// nothing through every one of them). Throws RegisterError: schema for a
// register made by a newer program, or for a file that holds other tables
// and no register.
void prepare_schema(Database &database);

// The version of the register's schema; 0 for a database that holds no
// register yet.
int stored_schema_version(Database &database);

// A name as the search compares names.
std::string name_key(std::string_view name);

} // namespace case_register
