/*
 * Folds the columns of an order row, portrait bytes included, into one hash over the same fields
 * that its equality compares.
 */
#include "domain/entities/patient.h"

#include "domain/entities/record_hash.h"

size_t qHash(const Patient &p, size_t seed)
{
    return record_hash::combine(seed, p.pkUuid, p.state, p.bvs, p.patid, p.lastname, p.firstname,
                                p.date, p.errortext, p.birthday, p.hinweis, p.sex, p.pregnancy,
                                p.imagetype, p.hidden, p.client, p.doctor, p.makemmos, p.createdAt,
                                p.portrait);
}
