"""A throwaway view of this machine to install a package in, as root.

run(command, shown, timeout) runs `command` chrooted into an overlay of the
machine's root file system whose writes land on a memory file system, in mount,
PID and network namespaces of its own:

  - every write (dpkg's database, the installed files, the caches its triggers
    update) goes to the memory file system and is gone when the command ends;
  - the mounts are the namespace's own, so they vanish with its last process;
  - the command is the PID namespace's first process (unshare --fork), which ends
    when unshare does (--kill-child), and every other process in the namespace
    with it; unshare itself is killed when this Python process dies, however it
    dies, so nothing outlives the test;
  - the network namespace has no interface up, so nothing can be downloaded.

The folders in `shown` (the package's, the source's) are bound read-only at their
own paths; /proc is the namespace's own, /dev (with /dev/pts) and /sys are the
machine's, /tmp is empty.
"""
import ctypes
import os
import signal
import subprocess

# Runs as the PID namespace's first process, before it becomes `command`.
# The memory file system goes over the namespace's own /mnt, which nothing else
# sees: no folder is made on the machine, so none can be left there.
SETUP = r"""
set -eu
scratch=/mnt count=$1
shift
mount -t tmpfs -o size=4g,mode=0700 speckwork-throwaway "$scratch"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
root=$scratch/root
mount -t overlay speckwork-throwaway \
  -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 speckwork-throwaway-tmp "$root/tmp"
while ((count > 0)); do
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mount -o remount,bind,ro "$root$1"
  shift
  count=$((count - 1))
done
exec chroot "$root" "$@"
"""


def _die_with_parent():
    # PR_SET_PDEATHSIG: unshare gets SIGKILL when the test process ends.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)


def run(command, shown, timeout, env=None):
    """`command` in the throwaway view; its CompletedProcess (text output)."""
    shown = [os.path.abspath(folder) for folder in shown]
    return subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child",
         "--net", "bash", "-c", SETUP, "throwaway", str(len(shown)), *shown, *command],
        env=env, capture_output=True, text=True, timeout=timeout,
        stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent)
