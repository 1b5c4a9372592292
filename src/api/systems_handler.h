#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"

#include <QCoroTask>

class ISystemRepository;

/// GET /api/v1/systems: the imaging systems that are not hidden.
class SystemsHandler
{
public:
    explicit SystemsHandler(ISystemRepository *systems);

    QCoro::Task<ApiReply> getActiveSystems(ApiRequest request);

private:
    ISystemRepository *m_systems;
};
