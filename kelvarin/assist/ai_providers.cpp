/*
 * Holds the fixed table of selectable services and finds an entry by its id. The table is built on
 * first use and shared by reference, while a lookup returns a copy.
 */
#include "ai_providers.h"

namespace kelvarin {

const QVector<AiProvider>& aiProviders() {
    // The two flags closing each entry are needsKey and listsModels, in that order.
    static const QVector<AiProvider> providers{
        {"deepseek", QStringLiteral("DeepSeek"), "https://api.deepseek.com/v1", "deepseek-chat",
         true, true},
        {"qwen", QStringLiteral("通义千问"), "https://dashscope.aliyuncs.com/compatible-mode/v1",
         "qwen-plus", true, true},
        {"zhipu", QStringLiteral("智谱"), "https://open.bigmodel.cn/api/paas/v4", "glm-4-flash",
         true, false},
        // The model of this service is the merchant's own inference endpoint id ("ep-...").
        {"doubao", QStringLiteral("豆包"), "https://ark.cn-beijing.volces.com/api/v3", "", true,
         false},
        {"kimi", QStringLiteral("Kimi"), "https://api.moonshot.cn/v1", "moonshot-v1-8k", true,
         true},
        {"ollama", QStringLiteral("本机 Ollama"), "http://localhost:11434/v1", "qwen2.5:7b", false,
         true},
        {"custom", QStringLiteral("自定义"), "", "", true, true},
    };
    return providers;
}

AiProvider aiProvider(const QString& id) {
    for (const AiProvider& provider : aiProviders())
        if (provider.id == id)
            return provider;
    // Relies on "custom" staying last in the table: an unknown id such as "abc" gets its empty
    // address and model.
    return aiProviders().last();
}

} // namespace kelvarin
