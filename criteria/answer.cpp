#include "criteria/answer.h"

namespace criteria {

std::string_view answer_text(Answer answer)
{
    switch (answer) {
    case Answer::yes:
        return "да";
    case Answer::no:
        return "нет";
    case Answer::no_data:
        return "нет данных";
    }
    return {};
}

std::string_view answer_cell(Answer answer)
{
    return answer == Answer::no_data ? std::string_view() : answer_text(answer);
}

} // namespace criteria
