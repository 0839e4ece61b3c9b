#include "explain_command.h"
#include "command_option.h"

#include "knowledge_store.h"
#include "reply.h"
#include "reply_guardrails.h"
#include "reply_preview.h"
#include "rule_matcher.h"
#include "rule_store.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstring>

namespace kelvarin {

namespace {

const char* const kOption = "--explain";
const QString kUsage = QStringLiteral("用法：Kelvarin --explain \"买家的话\" [--goods 商品ID]");

int fail(const QString& text, int code) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return code;
}

void putReply(QJsonObject& out, const QStringList& texts) {
    out.insert("reply", texts.value(0));
    if (texts.size() > 1) // one of them is sent, at random
        out.insert("alternatives", QJsonArray::fromStringList(texts));
}

QJsonObject explain(const QString& sentence, const QString& goodsId, const Settings& settings,
                    RuleMatcher& matcher, const KnowledgeStore& knowledge) {
    QJsonObject out{{"sentence", sentence}};
    if (!goodsId.isEmpty())
        out.insert("goods", goodsId);

    const GuardrailVerdict handOff = ReplyGuardrails().checkHandOff(sentence);
    if (handOff.kind == GuardrailVerdict::Kind::HandOff) {
        out.insert("stage", "handoff");
        out.insert("trigger", handOff.word);
        out.insert("reason", handOff.reason);
        out.insert("reply", QString()); // the merchant takes over
        return out;
    }

    const QString defaultReplyInForce =
        settings.awayMode ? settings.awayReply : settings.defaultReply;
    const ReplyPreview preview = previewReply(sentence, settings, matcher, defaultReplyInForce);
    out.insert("heard", preview.heard);
    if (preview.decision.basis == DispatchDecision::Basis::Rule && preview.decision.rule) {
        const RuleMatch& rule = *preview.decision.rule;
        out.insert("stage", "rule");
        out.insert(
            "rule",
            QJsonObject{{"id", rule.id}, {"keywords", rule.keywords}, {"priority", rule.priority}});
        putReply(out, preview.output.texts);
        if (!preview.output.pictureFile.isEmpty())
            out.insert("picture", preview.output.pictureFile);
        if (!preview.output.emojiIndex.isEmpty())
            out.insert("emoji", preview.output.emojiIndex);
        if (!preview.output.action.isEmpty())
            out.insert("action", preview.output.action);
        return out;
    }

    if (const std::optional<KnowledgeHit> hit = knowledge.lookup(preview.heard, goodsId)) {
        out.insert("stage", "knowledge");
        out.insert("entry",
                   QJsonObject{{"id", hit->entry.id},
                               {"question", hit->matchedQuestion},
                               {"questions", QJsonArray::fromStringList(hit->entry.questions)}});
        out.insert("score", hit->score);
        out.insert("threshold", knowledge.threshold());
        out.insert("reply", hit->entry.answer);
        if (!hit->entry.picture.isEmpty())
            out.insert("picture", hit->entry.picture);
        return out;
    }

    out.insert("stage", "default");
    if (settings.stopWhenUnmatched) {
        // Unmatched messages are left to the merchant in this folder.
        out.insert("leftToMerchant", true);
        out.insert("reply", QString());
    } else {
        putReply(out, defaultReplyAlternatives(defaultReplyInForce));
    }
    return out;
}

int runExplain(const QStringList& args, const WorkFolder& folder) {
    std::optional<QString> sentence;
    QString goodsId;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String(kOption) && hasValue && !sentence)
            sentence = args[++i];
        else if (arg == QLatin1String("--goods") && hasValue && goodsId.isEmpty())
            goodsId = args[++i].trimmed();
        else if (arg == QLatin1String("--with-ai"))
            return fail(QStringLiteral("命令行检测暂不调用 AI：请去掉 --with-ai。"), 2);
        else
            return fail(QStringLiteral("无法识别的参数：") + arg + QLatin1Char('\n') + kUsage, 2);
    }
    if (!sentence || sentence->trimmed().isEmpty())
        return fail(kUsage, 2);

    const QFileInfo root(folder.root());
    if (!root.isDir() || !root.isReadable() || !root.isExecutable())
        return fail(QStringLiteral("无法读取文件夹：") + QDir::toNativeSeparators(folder.root()),
                    1);
    const QFileInfo library(folder.dataDb());
    if (!library.isFile())
        return fail(QStringLiteral("文件夹中没有规则库 data.db：") +
                        QDir::toNativeSeparators(library.absolutePath()),
                    1);
    if (!library.isReadable())
        return fail(QStringLiteral("无法读取规则库：") + QDir::toNativeSeparators(folder.dataDb()),
                    1);

    RuleStore rules(folder.dataDb());
    QString error;
    if (!rules.open(&error))
        return fail(QStringLiteral("无法读取规则库：") + error, 1);
    KnowledgeStore knowledge(folder.dataDb());
    if (const Status opened = knowledge.open(); !opened)
        return fail(QStringLiteral("无法读取知识库：") + opened.error(), 1);
    const SettingsStore settings(folder.configIni());

    RuleMatcher matcher(rules.dictionary());
    if (!matcher.waitForCurrentIndex())
        return fail(QStringLiteral("规则索引建立超时。"), 1);

    const QJsonObject out = explain(*sentence, goodsId, settings.values(), matcher, knowledge);
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

} // namespace

std::optional<int> runExplainCommand(int& argc, char** argv, const WorkFolder& folder) {
    if (!hasCommandOption(argc, argv, kOption))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    return runExplain(QCoreApplication::arguments(), folder);
}

} // namespace kelvarin
