#pragma once

#include <QString>

class Device;

// How a device takes a command that gives it a new address, scripted per
// device with the site key "addressCommand":
//   "accept"  (default) the device checks the request as it always does and
//             moves when it is good;
//   "refuse"  the device turns every such request down: it stays where it
//             is and answers, where its protocol answers, with a refusal;
//   "silent"  the device takes no notice: no change, no answer.
// A wrong account is not scripted here: give the device another "account".
namespace AddressCommand {

enum class Mode { Accept, Refuse, Silent };

// Fills the default and refuses an unknown value, naming the key.
bool prepare(Device &device, QString *error);
Mode of(const Device &device);
QString name(Mode mode);

} // namespace AddressCommand
