#include "files/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace files {

std::string system_error_text(int error)
{
    switch (error) {
    case ENOENT:
        return "нет такого файла или папки";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EISDIR:
        return "это папка, а не файл";
    case ENOTDIR:
        return "часть пути — не папка";
    case ENOSPC:
        return "на диске нет места";
    case EDQUOT:
        return "превышена дисковая квота";
    case EROFS:
        return "файловая система только для чтения";
    case EFBIG:
        return "файл слишком велик";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case ELOOP:
        return "ссылки образуют петлю или их цепочка слишком длинна";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case EIO:
        return "ошибка ввода-вывода";
    case EPIPE:
        return "принимающая сторона закрыла канал";
    case EBADF:
        return "дескриптор закрыт или открыт не для этого";
    case EXDEV:
        return "файл и папка на разных файловых системах";
    case ENXIO:
        return "нет такого устройства или у канала нет читающей стороны";
    case ENODEV:
        return "нет такого устройства";
    case ETXTBSY:
        return "файл занят: это выполняемая программа";
    case EBUSY:
        return "устройство или файл заняты";
    case EEXIST:
        return "файл с таким именем уже есть";
    case ENOMEM:
        return "не хватает памяти";
    case ENOEXEC:
        return "это не программа, которую система может запустить";
    case EINVAL:
        return "недопустимое действие для этого файла";
    default: {
        const char *name = ::strerrorname_np(error);
        return "системная ошибка " + std::to_string(error)
            + (name != nullptr ? " (" + std::string(name) + ")" : "");
    }
    }
}

} // namespace files
