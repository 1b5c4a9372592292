/*
 * Stores responders by number; take() and answerAll() both remove them from the map, so whichever
 * comes first gets the responder.
 */
#include "api/requests_in_progress.h"

quint64 RequestsInProgress::add(DeferredResponder responder)
{
    const quint64 id = m_nextId++;
    m_responders.emplace(id, std::move(responder));
    return id;
}

std::optional<DeferredResponder> RequestsInProgress::take(quint64 id)
{
    auto node = m_responders.extract(id);
    if (node.empty())
        return std::nullopt;
    return std::optional<DeferredResponder>(std::move(node.mapped()));
}

int RequestsInProgress::answerAll(const ApiReply &reply)
{
    // Emptied before sending, so the loop does not walk the member map.
    std::map<quint64, DeferredResponder> unanswered;
    unanswered.swap(m_responders);
    for (auto &[id, responder] : unanswered)
        responder.send(reply);
    return static_cast<int>(unanswered.size());
}
