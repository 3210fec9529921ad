#include "QvErrorSlot.h"

namespace {
thread_local std::u16string tErrorMessage;
}

void QvSetErrorMessage(std::u16string_view message) {
    tErrorMessage.assign(message);
}

std::u16string QvTakeErrorMessage() {
    std::u16string message;
    message.swap(tErrorMessage);
    return message;
}
