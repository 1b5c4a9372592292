#pragma once

#include "api/api_reply.h"
#include "api/deferred_responder.h"

#include <map>
#include <optional>

/// The requests whose answers are being made, each with its responder: a stop that cannot
/// wait for a request any longer answers it from here, so that no client is left without
/// an answer.
class RequestsInProgress
{
public:
    /// Holds the request's responder; the number returned names it below.
    quint64 add(DeferredResponder responder);
    /// The responder to answer with, or none when the request was answered from here.
    std::optional<DeferredResponder> take(quint64 id);
    int count() const { return static_cast<int>(m_responders.size()); }
    /// Answers every request still held with `reply`; returns how many there were.
    int answerAll(const ApiReply &reply);

private:
    quint64 m_nextId = 1;
    std::map<quint64, DeferredResponder> m_responders;
};
