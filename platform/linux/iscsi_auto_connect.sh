#!/bin/sh
# Connects this PC to the iSCSI storage of the maker's rack storage appliance.
# Started by the setup dialog's "Add NAS to the Windows" with the appliance's
# dotted IPv4 address as its one argument. Needs open-iscsi (iscsiadm) and the
# rights to log in to targets (root, or sudo set up for iscsiadm).
set -eu

if [ "$#" -ne 1 ]; then
    echo "usage: $0 IPV4-ADDRESS" >&2
    exit 2
fi
address=$1
case $address in
    '' | *[!0-9.]*)
        echo "$0: not an IPv4 address: $address" >&2
        exit 2
        ;;
esac

if ! command -v iscsiadm >/dev/null 2>&1; then
    echo "$0: iscsiadm not found (install open-iscsi)" >&2
    exit 1
fi

# Learn the appliance's targets, then log in to every one it offers.
iscsiadm -m discovery -t sendtargets -p "$address"
iscsiadm -m node -p "$address" --login
