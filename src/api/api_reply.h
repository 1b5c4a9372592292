#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// A complete answer: status, content type and body.
struct ApiReply
{
    /// A piece of a streamed body: literal text, or a file sent as its Base64 text.
    struct Part
    {
        QByteArray text;
        QString base64File;
        qint64 fileSize = 0;
    };

    int status = 200;
    QByteArray contentType;
    QByteArray body;
    /// When not empty, the body is these parts, written as the socket drains (`body` unused).
    QList<Part> parts;

    static ApiReply json(int status, QByteArray jsonText)
    {
        return {status, QByteArrayLiteral("application/json"), std::move(jsonText), {}};
    }
    static ApiReply text(int status, QByteArray text)
    {
        return {status, QByteArrayLiteral("text/plain; charset=utf-8"), std::move(text), {}};
    }
    static ApiReply html(int status, QByteArray html)
    {
        return {status, QByteArrayLiteral("text/html; charset=utf-8"), std::move(html), {}};
    }
};
