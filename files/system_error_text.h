#pragma once

#include <string>

namespace files {

// The reason of a failed system call in Russian, for the sentences of the
// command-line programs (kalventa-batch, kalventa-start): "нет такого файла
// или папки", "нет доступа"... An error without a text of its own is named
// by its number and symbol: "системная ошибка 121 (EREMOTEIO)".
std::string system_error_text(int error);

} // namespace files
