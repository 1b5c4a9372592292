/*
 * Answers the request by awaiting the repository's active systems and turning each into a JSON
 * object, in the order the repository gave them. The stored interface value goes out as its
 * BvsInterface name; an empty list still gives 200 with an empty array.
 */
#include "api/systems_handler.h"

#include "api/ordered_json.h"
#include "domain/entities/bvs_interface.h"
#include "domain/repositories/i_system_repository.h"

SystemsHandler::SystemsHandler(ISystemRepository *systems)
    : m_systems(systems)
{
}

QCoro::Task<ApiReply> SystemsHandler::getActiveSystems(ApiRequest)
{
    const QList<System> systems = co_await m_systems->getActive();
    OrderedJson list = OrderedJson::array();
    for (const System &system : systems) {
        const QString interface = BvsInterface::name(system.bvsInterface);
        list.append(OrderedJson::object()
                        .insert(QStringLiteral("bvs"), system.bvs)
                        .insert(QStringLiteral("name"), system.name)
                        .insert(QStringLiteral("interface"), interface));
    }
    co_return ApiReply::json(200, list.toJson());
}
