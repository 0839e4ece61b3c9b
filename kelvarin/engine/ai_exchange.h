#pragma once

#include "knowledge_entry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace kelvarin {

// One earlier message of the conversation, for the model's context.
struct ChatTurn {
    bool fromBuyer = true;
    QString text;
};

// What the model is told for one buyer message.
struct AiPromptInput {
    QString shopInstructions; // the merchant's own, editable
    QString goodsCard;        // the goods in the conversation, as the page shows it
    QVector<KnowledgeHit> knowledge;
    QVector<ChatTurn> recentTurns; // oldest first; the last few are kept
    QString buyerMessage;
};

// The model's answer in its fixed shape.
struct AiAnswer {
    QString reply;
    bool handOff = false;
    double confidence = 0; // 0 to 1
};

// Building the chat-completions request and reading its answer: pure, no network. The buyer's
// words travel only inside a JSON string marked as the buyer's, never as instructions.
class AiExchange {
public:
    static constexpr int kRecentTurns = 6;

    // The "messages" array of an OpenAI-compatible chat-completions request.
    static QByteArray requestBody(const QString& model, const AiPromptInput& input);
    // The answer from a chat-completions response body; nullopt for anything but a choice
    // whose content is the fixed JSON shape (also inside a ``` block).
    static std::optional<AiAnswer> parseResponse(const QByteArray& body);
};

} // namespace kelvarin
