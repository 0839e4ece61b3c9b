/*
 * Resets the shared request from a freshly built one, so the default values stand only in the
 * struct.
 */
#include "rule_edit_request.h"

namespace kelvarin {

void RuleEditRequest::freeValue() {
    const RuleEditRequest fresh;
    id = fresh.id;
    sType = fresh.sType;
    sKey = fresh.sKey;
    sReply = fresh.sReply;
    sort = fresh.sort;
    sReplyImg = fresh.sReplyImg;
}

RuleEditRequest& ruleEditRequest() {
    static RuleEditRequest request;
    return request;
}

} // namespace kelvarin
