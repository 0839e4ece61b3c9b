#pragma once

#include "dispatcher.h"
#include "rule_store.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kelvarin {

// What a reply carries out on the chat page, as the merchant would see it.
struct ReplyOutput {
    enum class Kind {
        Nothing, // no reply (or an action the reply actions do not know)
        Text,    // texts typed and sent
        Picture, // pictureFile, a name in the img folder
        Emoji,   // the big emoji at emojiIndex of the page's panel
    };
    Kind kind = Kind::Nothing;
    QString action;    // empty, kActionMark (the conversation is marked first) or
                       // kActionTransfer (handed to another agent afterwards)
    QStringList texts; // the text with its line breaks; several: one of them, at random
    QString pictureFile;
    QString emojiIndex;
};

// What a reply carries out, as the reply actions do it.
ReplyOutput replyOutputOf(const Reply& reply);

// The rule tester's answer for a sentence a buyer might write: the dispatcher's own decision
// for it, arriving as a new message in the open conversation, and what that sends.
struct ReplyPreview {
    QString heard; // the sentence as the rules see it: stripped as the page's messages are
    DispatchDecision decision;
    ReplyOutput output;
};

// Decides with decideChatReport on a report made from sentence, with the running settings,
// the rules matcher holds and the default reply in force.
ReplyPreview previewReply(const QString& sentence, const Settings& settings, RuleMatcher& matcher,
                          const QString& defaultReplyInForce);

// Makes edited the library as it would be once the editor saved rule, which is not saved
// yet: a changed rule (previousKeywords: its stored keyword text) replaces its entry, a new
// rule joins behind every stored rule of its priority (it will get the largest id).
void putUnsavedRule(RuleDictionary& edited, const RuleDictionary& library, Rule rule,
                    const std::optional<QString>& previousKeywords,
                    const QString& previousShop = QString());

} // namespace kelvarin
