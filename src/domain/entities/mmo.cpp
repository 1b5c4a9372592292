/*
 * Hashes an image row over the same fields its equality compares, so equal rows get equal hashes.
 */
#include "domain/entities/mmo.h"

#include "domain/entities/record_hash.h"

size_t qHash(const Mmo &m, size_t seed)
{
    return record_hash::combine(seed, m.pkUuid, m.patientUuid, m.mmoid, m.datum, m.zeit, m.type,
                                m.comment, m.teeth, m.ext, m.typenr, m.filePath, m.xraycomment,
                                m.xrayms, m.xraycurrent, m.xrayvoltage, m.servedAt);
}
