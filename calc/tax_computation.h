#pragma once

#include "calc/calc_errors.h"
#include "calc/extended_precision.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace calc {

inline constexpr std::size_t input_count = 7;
inline constexpr std::size_t rate_count = 13;
inline constexpr std::size_t result_count = 27;

// The input record, UTF-8, in the order S, pz, n, w, K, y3, y4.
using InputTexts = std::array<std::string, input_count>;
// The rate table, UTF-8 percentages, ст.1 to ст.13.
using RateTexts = std::array<std::string, rate_count>;
// The same texts where they stand elsewhere (a row of a table), not copied.
using InputViews = std::array<std::string_view, input_count>;
using RateViews = std::array<std::string_view, rate_count>;
// Receives each quantity the moment it is computed; positions run 1 to 27.
using ResultSink = std::function<void(std::size_t position, double value)>;

// The symbols of the seven inputs in the formulas, in input record order.
inline constexpr std::array<std::string_view, input_count> input_symbols{
    "S",
    "pz",
    "n",
    "w",
    "K",
    "y3",
    "y4",
};

// The names the input window gives the seven inputs, in input record order.
inline constexpr std::array<std::string_view, input_count> input_captions{
    "Выручка",
    "% прямых затрат",
    "Численность сотрудников",
    "Средняя з/пл",
    "Среднегодовая соимость имущества",
    "Хозяйственные расходы",
    "Реклама",
};

// The names of the thirteen rates.
inline constexpr std::array<std::string_view, rate_count> rate_captions{
    "ст.1",
    "ст.2",
    "ст.3",
    "ст.4",
    "ст.5",
    "ст.6",
    "ст.7",
    "ст.8",
    "ст.9",
    "ст.10",
    "ст.11",
    "ст.12",
    "ст.13",
};

// The captions the rate table window gives the thirteen rates, ст.1 to
// ст.13; the three caption lines of ст.8 joined by spaces. A refused rate
// is named by its caption.
inline constexpr std::array<std::string_view, rate_count> rate_table_captions{
    "НДС (ст. 1)",
    "Налог на пользователей автодорог (ст. 2)",
    "Налог в жил. фонд (ст. 3)",
    "Налог в пенсионный фонд (ст. 4)",
    "Налог в Ф.О.М.С. (ст. 5)",
    "Налог в ФСС (ст. 6)",
    "Налог в Ф.З. (ст.7)",
    "Взнос на нужды образовательных учереждений (ст. 8)",
    "Подоходный налог (ст. 9)",
    "Износ (ст. 10)",
    "Налог на имущество (ст. 11)",
    "Налог на рекламу (ст. 12)",
    "Налог на прибыль (ст. 13)",
};

// The names documents and messages give the seven inputs and the thirteen
// rates: the windows' captions, spelt out and spelt right (the windows keep
// theirs as they are).
inline constexpr std::array<std::string_view, input_count> input_names{
    "Выручка",
    "% прямых затрат",
    "Численность сотрудников",
    "Средняя зарплата",
    "Среднегодовая стоимость имущества",
    "Хозяйственные расходы",
    "Реклама",
};
inline constexpr std::array<std::string_view, rate_count> rate_names{
    "НДС (ст. 1)",
    "Налог на пользователей автодорог (ст. 2)",
    "Налог в жилищный фонд (ст. 3)",
    "Налог в пенсионный фонд (ст. 4)",
    "Налог в ФОМС (ст. 5)",
    "Налог в ФСС (ст. 6)",
    "Налог в фонд занятости (ст. 7)",
    "Взнос на нужды образовательных учреждений (ст. 8)",
    "Подоходный налог (ст. 9)",
    "Износ (ст. 10)",
    "Налог на имущество (ст. 11)",
    "Налог на рекламу (ст. 12)",
    "Налог на прибыль (ст. 13)",
};

// Added to the refusal of a text whose fault is a comma.
inline constexpr std::string_view decimal_point_hint = "Десятичный разделитель — точка, а не запятая";

// The rates the rate table window starts with, ст.1 first.
inline constexpr std::array<std::string_view, rate_count> rate_design_texts{
    "16.67",
    "2.5",
    "1.5",
    "29",
    "3.6",
    "5.4",
    "1.5",
    "1",
    "12",
    "10",
    "2",
    "5",
    "35",
};

// The names of the 27 quantities, position 1 first: each quantity's symbol in
// the formulas, and for the VAT payable (position 5), which has none, the
// short name of its line in the output window.
inline constexpr std::array<std::string_view, result_count> result_symbols{
    "S",
    "x1",
    "p_z",
    "x2",
    "НДСбюд",
    "y",
    "x3",
    "x4",
    "f",
    "x5",
    "x6",
    "x7",
    "x8",
    "x9",
    "x13",
    "y2",
    "y3",
    "x10",
    "y4",
    "x11",
    "z",
    "V",
    "x12",
    "ch",
    "X",
    "N_B",
    "r",
};

// Reads the twenty texts (inputs first, then rates) and delivers the 27
// quantities in position order. Every expression is evaluated left to right
// in extended precision from the stored doubles; its result is rounded to a
// double, stored and delivered.
//
// Before anything is delivered: the first text that is not a valid number
// text refuses the run with InvalidNumberText, which names the field (an
// input by its caption in the input window, a rate by its caption in the
// rate table window) and tells its index. Its message says that an empty
// field (or one of spaces only) is not filled in:
//   Поле "Выручка" не заполнено
// or quotes the text (see quoted_in_message) with the position of the
// offending character:
//   Поле "Налог в ФСС (ст. 6)" содержит неверное число "5%": ошибка в символе 2
// and, when that character is a comma, goes on with
//   ". Десятичный разделитель — точка, а не запятая".
// A text too large for a double stops the run with ArithmeticError
// (Overflow) that tells the field's index.
//
// While computing, the run stops at the quantity being computed, after the
// earlier ones have been delivered, with ArithmeticError: Overflow when a
// result does not fit a double, DivisionByZero, or InvalidOperation for 0/0;
// the error tells the position it stopped at.
void compute(const InputTexts &inputs, const RateTexts &rates, const ResultSink &deliver);
// The same computation over texts that stand elsewhere.
void compute(const InputViews &inputs, const RateViews &rates, const ResultSink &deliver);

} // namespace calc
