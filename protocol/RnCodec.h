#pragma once

#include <QString>
#include <QStringList>

// The RN cameras' video CGI: reading the codec of one stream profile and
// setting it, with the key=value answer lines these requests get back.
// Profile 0 is the primary stream, profile 1 the secondary one.
namespace RnCodec {

// Path of both requests.
QString cgiPath();

// The query of the view request for profile (0 or 1).
QString viewQuery(int profile);

// The query of the apply request: profile 0 or 1 and the codec number that
// codecNumberForChoice gives.
QString applyQuery(int profile, int codecNumber);

// The camera's codec number for the dialog's codec choice: index 0
// ("H.264") is 1, any other index ("H.265") is 3.
int codecNumberForChoice(int codecIndex);

// The cell text for the codec value of a view answer: "1" is H.264, "2"
// MJPEG, anything else H.265 (the cameras know no fourth codec).
QString codecDisplayName(const QString &value);

// The answer's profile value at index 0 and its codec value at index 1, as
// they stand in the "profile_no=" and "codec=" lines (several "codec=" lines:
// the last one wins). The list is shorter when a line is missing.
QStringList parseCodecReply(const QString &body);

// What a view answer says about the stream cells.
struct ViewAnswer
{
    // False when the answer does not carry both keys: the caller empties
    // both stream cells.
    bool valid = false;
    // The profile named by the answer itself (0 or 1), not the one asked for.
    int profile = 0;
    QString codecText;
};
ViewAnswer readViewAnswer(const QString &body);

// True for the answers the cameras give to an apply that took: "ok" with
// "result : 1", or the PHP time-out message, which the cameras print after
// the setting has been stored and while they restart their encoder.
bool applyAnswerIsGood(const QString &body);

} // namespace RnCodec
