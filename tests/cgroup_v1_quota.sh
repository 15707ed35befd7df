#!/bin/sh
# A container's CPU quota on a cgroup v1 host, emulated in a private mount
# namespace: a hierarchy whose quota of one processor sits at the mount
# point, and a /proc/self/cgroup that names the container's cgroup below it,
# as a container that shares the host's cgroup names sees it, or the root.
# Either way the program must count one processor. Exits 77 (skipped) where
# the machine has one processor or no namespace can be made (not root).
# usage: cgroup_v1_quota.sh USABLE_PROCESSORS_PROGRAM
program=$1
unconfined=$("$program")
if [ "$unconfined" -lt 2 ]; then
    echo "skipped: one processor, which no quota could lower"
    exit 77
fi
if ! unshare -m true 2> /dev/null; then
    echo "skipped: no private mount namespace can be made here (it takes root)"
    exit 77
fi
status=0
for cgroup in "1:cpu,cpuacct:/docker/0123abcd" "1:cpu,cpuacct:/"; do
    # exec keeps the shell's process, whose /proc/<pid>/cgroup is covered.
    counted=$(unshare -m sh -c '
        set -e
        mount -t tmpfs emulated /sys/fs/cgroup
        mkdir /sys/fs/cgroup/cpu
        echo 100000 > /sys/fs/cgroup/cpu/cpu.cfs_quota_us
        echo 100000 > /sys/fs/cgroup/cpu/cpu.cfs_period_us
        echo "$1" > /sys/fs/cgroup/self
        mount --bind /sys/fs/cgroup/self /proc/$$/cgroup
        exec "$2"' sh "$cgroup" "$program")
    if [ "$counted" = 1 ]; then
        echo "ok: $cgroup counts 1 processor under a quota of one (unconfined: $unconfined)"
    else
        echo "FAILED: $cgroup counts '$counted' processors under a quota of one"
        status=1
    fi
done
exit $status
