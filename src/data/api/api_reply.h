/*
 * Holds one HTTP answer as a plain value, with builders that pair a status and body with the
 * matching content type and move the body in instead of copying it again.
 */
#pragma once

#include <QByteArray>

/// A complete answer: status, content type and body.
struct ApiReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;

    static ApiReply json(int status, QByteArray jsonText)
    {
        return {status, QByteArrayLiteral("application/json"), std::move(jsonText)};
    }
    static ApiReply text(int status, QByteArray text)
    {
        return {status, QByteArrayLiteral("text/plain; charset=utf-8"), std::move(text)};
    }
    static ApiReply html(int status, QByteArray html)
    {
        return {status, QByteArrayLiteral("text/html; charset=utf-8"), std::move(html)};
    }
};
