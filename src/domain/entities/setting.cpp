/*
 * Hashes the settings row over all its fields, so equal settings hash alike.
 */
#include "domain/entities/setting.h"

#include "domain/entities/record_hash.h"

size_t qHash(const Setting &s, size_t seed)
{
    return record_hash::combine(seed, s.id, s.bezeichnung, s.searchDayOffset, s.scanoraInterface,
                                s.stationName, s.apiKey, s.apiPort);
}
