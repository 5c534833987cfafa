#pragma once

#include <QByteArray>
#include <QString>

// The TVT devices' video stream configuration as the SDK's XML exchange
// carries it: the codec names in both directions and the body of the
// setting. Stream item 1 is the primary stream, item 2 the secondary one.
namespace TvtCodec {

// The cell text for a reply entry: its lower-cased text beginning "h264",
// "h265" or "mjpeg" gives "H.264", "H.265" or "MJPEG"; anything else "".
QString codecDisplayName(const QString &entry);

// The name sent again for the stream that is not being changed, from what
// its cell shows: "265" anywhere gives "h265", "jpeg" (any case) "mjpeg",
// everything else, an empty or unread cell included, "h264".
QString nameForCellText(const QString &cellText);

// The name for the dialog's codec choice: index 0 "h264", any other "h265".
QString nameForChoice(int codecIndex);

// The streams line of SetVideoStreamConfig for the two codec names, each
// XML-escaped. The list announces three items and carries two, as the
// devices expect.
QByteArray setStreamsBody(const QString &primary, const QString &secondary);

// What a GetVideoStreamConfig reply says about the two cells. The text after
// the first "<encodeType>" belongs to an entry the cells do not show.
struct StreamCodecs
{
    bool enough = false;     // false: both cells "N/A"
    QString first;           // meaningful when enough
    bool hasSecond = false;  // false: the second cell keeps its text
    QString second;
};
StreamCodecs parseStreamConfigReply(const QString &reply);

} // namespace TvtCodec
