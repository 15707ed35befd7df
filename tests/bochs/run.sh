#!/usr/bin/env bash
# Runs a statically linked test program on an emulated processor that
# neither this machine nor qemu need have: Bochs's corei7_skylake_x, which
# runs AVX-512 F, BW and VL code. Boots Debian's own kernel from an ISO
# whose initramfs holds the program and tests/bochs/init.cpp, which runs
# it on the serial console and powers the machine off; the verdict is read
# from the serial log, as Bochs ends with status 1 either way.
#
# Usage: tests/bochs/run.sh PROGRAM [ARGUMENT...]
# The environment variables TESTDATA_* are handed to the program.
# Needs the Debian packages bochs, bochsbios, vgabios, isolinux,
# syslinux-common, xorriso and cpio, a g++ that links statically, and a
# kernel: $TESTDATA_BOCHS_KERNEL, or Debian's linux-image-amd64 fetched
# with apt-get download.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?usage: $0 PROGRAM [ARGUMENT...]}")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kernel=${TESTDATA_BOCHS_KERNEL:-}
if [[ -z $kernel ]]; then
    package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
    (cd "$work" && apt-get download "$package" > /dev/null)
    dpkg-deb --fsys-tarfile "$work"/linux-image-*.deb | tar -x -C "$work" --wildcards './boot/vmlinuz-*'
    kernel=$(ls "$work"/boot/vmlinuz-*)
fi

# The initramfs: init, the program, its arguments and environment.
root=$work/root
mkdir -p "$root"/{dev,proc,tmp}
g++ -std=c++20 -O2 -static -o "$root/init" "$here/init.cpp"
cp "$program" "$root/program"
{
    echo /program
    for arg in "$@"; do echo "$arg"; done
} > "$root/args"
env | grep '^TESTDATA_' > "$root/environment" || true
(cd "$root" && find . | cpio -o -H newc --quiet) > "$work/initrd.img"

mkdir -p "$work/iso/isolinux"
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 "$work/iso/isolinux/"
cp "$kernel" "$work/iso/vmlinuz"
cp "$work/initrd.img" "$work/iso/initrd.img"
# Bochs reports XSAVE sizes for which Linux turns XSAVE off, and with it
# AVX: the kernel is told not to use the features behind them.
cat > "$work/iso/isolinux/isolinux.cfg" << 'EOF'
DEFAULT linux
LABEL linux
  KERNEL /vmlinuz
  APPEND initrd=/initrd.img console=ttyS0,115200 clearcpuid=pku,xsaves,xsavec quiet panic=-1
EOF
xorriso -as mkisofs -quiet -o "$work/boot.iso" -b isolinux/isolinux.bin -c isolinux/boot.cat \
    -no-emul-boot -boot-load-size 4 -boot-info-table "$work/iso" 2> /dev/null

# No display here: the RFB display waits for no viewer. Without a speaker
# and with dummy sound drivers Bochs does not abort at start.
cat > "$work/bochsrc" << EOF
megs: 512
cpu: model=corei7_skylake_x, count=1, ips=50000000
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
ata0-master: type=cdrom, path=$work/boot.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=$work/serial.log
display_library: rfb, options="timeout=0"
speaker: enabled=0
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
log: $work/bochs.log
panic: action=fatal
error: action=report
info: action=ignore
EOF
# Debian's Bochs has the debugger, which waits for a command at start.
echo c > "$work/commands"
timeout 1200 bochs -q -f "$work/bochsrc" -rc "$work/commands" > "$work/bochs.out" 2>&1 < /dev/null || true

# The program's output, from the line init prints before it.
if ! grep -q '^testdata-bochs: ' "$work/serial.log" 2> /dev/null; then
    tail -n 40 "$work/serial.log" 2> /dev/null || true
    tail -n 20 "$work/bochs.out" "$work/bochs.log"
    echo "bochs: the machine did not reach the tests"
    exit 1
fi
sed -n '/^testdata-bochs: starting/,$p' "$work/serial.log" | tr -d '\r'
grep -q '^testdata-bochs: PASSED' "$work/serial.log"
