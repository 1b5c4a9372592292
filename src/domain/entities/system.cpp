/*
 * Hashes a system row over all its columns, `hidden` included, matching its equality.
 */
#include "domain/entities/system.h"

#include "domain/entities/record_hash.h"

size_t qHash(const System &s, size_t seed)
{
    return record_hash::combine(seed, s.pkUuid, s.bvs, s.name, s.patdatimport, s.mmoinfexport,
                                s.mmoexport, s.mmoexportOs, s.bvsInterface, s.hidden);
}
