#pragma once

#include "base/AppSettings.h"

#include <QString>

#include <functional>

// What a press of "Update Cameras" was started with. The upload clients
// judge each answer by the run that sent it, whatever file has been chosen
// since; the version text only labels the Version cell and comes back with
// the outcome.
struct FwRunFile
{
    QString path;
    int type = -1; // FwFileType
    QString version;
    // Which press of "Update Cameras" this is; every request carries it, and
    // an answer to another press than the client's latest changes nothing.
    int id = 0;
};

// What a firmware upload client asks of the dialog that owns the rows. The
// rows and their states stay the dialog's; a client reads them when its
// judgement depends on them (the polls skip the rows that have ended) and
// takes the account as it is typed at the moment it is needed.
struct FwClientContext
{
    std::function<AppSettings::Account()> account;
    // The FwUpdateState of the latest run's row with that MAC; -1 when that
    // run has no such row (an answer for it changes nothing).
    std::function<int(const QString &mac)> rowState;
    // The text of that row's Version cell; empty when there is none.
    std::function<QString(const QString &mac)> versionText;
};
