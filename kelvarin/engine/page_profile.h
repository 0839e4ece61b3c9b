#pragma once

#include "status_texts.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kelvarin {

// What the probe knows of the chat page, as data: per page shape the selectors of each role
// (the first that matches wins, the others are fallbacks) and the texts it looks for. The
// program carries one; a page-profile.json in the working folder replaces it, so that a
// changed page can be followed without a new program.
class PageProfile {
public:
    // Roles every profile must give, per shape, and the texts.
    static const QStringList& requiredTodayRoles();
    static const QStringList& requiredClassicRoles();
    // Roles the scripts read when a profile gives them, and do without otherwise.
    static const QStringList& optionalTodayRoles();
    static const QStringList& requiredTexts();
    // The texts that are patterns the page scripts compile, their first group a number.
    static const QStringList& patternTexts();
    // Today's attributes: a row's uid, the open conversation's uid, a message's id.
    static const QStringList& requiredAttributes();
    // How a reply box takes text: its value, or (contenteditable) its text.
    static const QStringList& replyBoxKinds();

    // Reads and checks a profile (every selector parsed, every pattern compiled and free of
    // runaway backtracking); on failure errorText says what is wrong and the result
    // is empty (isValid() false).
    static PageProfile fromJson(const QByteArray& json, QString* errorText);

    bool isValid() const { return !m_profile.isEmpty(); }
    // The profile as compact JSON, for the page scripts.
    QByteArray toJson() const;
    QStringList selectors(const QString& shape, const QString& role) const;
    QStringList texts(const QString& name) const;
    // "homePath" or "workbenchPath": a path on the configured site.
    QString sitePath(const QString& name) const;
    // What the home page shows once the merchant is logged in.
    QStringList loggedInSelectors() const;

private:
    QJsonObject m_profile;
};

// The profile in force: page-profile.json in directory when it is present and valid, the
// built-in one otherwise. status is empty when the file was used or absent, else it says
// why the built-in profile is used.
struct ProfileChoice {
    PageProfile profile;
    StatusLine status;
};
ProfileChoice choosePageProfile(const QByteArray& builtIn, const QString& directory);

} // namespace kelvarin
