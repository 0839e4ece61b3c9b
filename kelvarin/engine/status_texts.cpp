#include "status_texts.h"

namespace kelvarin {

QString windowCaption(const QString& vendorAddress, const QString& status) {
    return QStringLiteral("岚舟浏览器") + QStringLiteral(" 官网：") + vendorAddress + status;
}

} // namespace kelvarin
