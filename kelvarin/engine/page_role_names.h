#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// What the merchant calls each part of the chat page the page profile names ("emojiTab" is
// the 大表情标签): captions, the record and alerts name parts of the page this way only.
// An unknown role is called "页面元素".
QString pageRoleName(const QString& role);
// Whether role has a description of its own.
bool hasPageRoleName(const QString& role);

// Why a click could not be made, as the page actions say it ("<role> 不存在"), with the role
// named for the merchant.
QString describeBlockedClick(const QString& blocked);

} // namespace kelvarin
