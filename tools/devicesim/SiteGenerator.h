#pragma once

#include <QJsonDocument>
#include <QString>

class FamilyRegistry;

// Builds a large site for benchmarks: "QZ:1000,GLINT:100" becomes that many
// devices with unique MACs, consecutive addresses and random answer delays.
struct GeneratorOptions
{
    QString mix; // "KIND:COUNT[,KIND:COUNT...]"
    QString baseIp = QStringLiteral("10.81.1.1");
    QString netmask = QStringLiteral("255.255.0.0");
    QString gateway = QStringLiteral("10.81.0.254");
    int maxDelayMs = 200;
    double unicastShare = 0.5;
    quint32 seed = 1;
};

bool generateSite(const FamilyRegistry &registry, const GeneratorOptions &options, QJsonDocument *site,
                  QString *error);
