#pragma once

#include "foundation/platform/blocking_io.h"
#include "ui/features/settings/license_text.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QListWidget;
class QPlainTextEdit;

/// "Open-Source-Lizenzen": the third-party components that ship with Velmora, and the licence
/// text of the one chosen in the list. The texts are read from the licence folder beside the
/// executable, off the window thread, once when the card is built.
class LicensesCard : public QFrame
{
    Q_OBJECT

public:
    explicit LicensesCard(QString folder, BlockingIo io = BlockingIo(), QWidget *parent = nullptr);

    QListWidget *componentList() const { return m_list; }
    QPlainTextEdit *textView() const { return m_text; }
    /// What the card says above the list: the introduction, or why there is no list.
    QLabel *noteLabel() const { return m_note; }
    bool isLoaded() const { return m_loaded; }

    /// A list row: "Qt 6.4.2 · LGPL-3.0".
    static QString rowText(const LicenseText &license);

Q_SIGNALS:
    /// The folder has been read, with or without success.
    void loaded();

private:
    QCoro::Task<> _load(BlockingIo io, QString folder);
    void _showTexts(QList<LicenseText> texts);
    void _showFailure(const QString &folder);
    void _showSelected();

    QLabel *m_note;
    QListWidget *m_list;
    QPlainTextEdit *m_text;
    QList<LicenseText> m_texts;
    bool m_loaded = false;
};
