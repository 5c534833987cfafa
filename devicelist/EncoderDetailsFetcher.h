#pragma once

#include "base/camInfo.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks every encoder-protocol device of the device list for its firmware
// version, netmask, gateway and DNS server, and reports each value by the
// address text of the row it belongs to. The requests carry the default
// camera account in their bodies; neither bodies nor URLs with it are logged.
class EncoderDetailsFetcher : public QObject
{
    Q_OBJECT
public:
    explicit EncoderDetailsFetcher(QObject *parent = nullptr);

    QNetworkAccessManager *detailsManager() const { return m_detailsManager; }

    // The four requests, in order, to every encoder-protocol device of
    // devices. The requests of an earlier call still on their way are
    // stopped first: their answers belong to a table that has been rebuilt.
    void requestDetails(DeviceTable devices);

    // Aborts the requests on their way; none of their answers is reported.
    void stop();

signals:
    // detail is an EncoderDetails::Detail.
    void detailArrived(int detail, const QString &host, const QString &value);

private slots:
    void replyCellinxFw(QNetworkReply *reply);
    void replyCellinxMask(QNetworkReply *reply);
    void replyCellinxGateway(QNetworkReply *reply);
    void replyCellinxDns(QNetworkReply *reply);

private:
    void takeReply(int detail, QNetworkReply *reply);

    QNetworkAccessManager *m_detailsManager = nullptr;
    // The number of the current batch of requests, which each reply carries.
    quint64 m_batch = 0;
};
