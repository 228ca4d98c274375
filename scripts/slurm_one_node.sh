#!/usr/bin/env bash
# A one-node Slurm cluster in a scratch folder, for trying out and testing `pathscore batch --slurm`:
# munged, slurmctld and slurmd (Debian's munge and slurm-wlm), with their keys, configuration, state,
# sockets, logs and pid files all inside FOLDER, on free loopback ports. Nothing under /etc is touched.
#
# Usage: scripts/slurm_one_node.sh start FOLDER [TIMEOUT_S]   starts the daemons, waits (at most
#                                                            TIMEOUT_S, default 60) until the node is idle
#        scripts/slurm_one_node.sh stop FOLDER                stops the daemons that start left there
#
# After start, FOLDER/env holds the variables the Slurm commands need (`. FOLDER/env; sinfo`).
# Exit codes: 0 done; 1 wrong usage; 2 the daemons are not installed; 3 they did not come up in time
# (the reason is printed, with the tail of their logs).
set -euo pipefail

usage() { echo "usage: $0 start FOLDER [TIMEOUT_S] | stop FOLDER" >&2; exit 1; }
[ $# -ge 2 ] || usage
action=$1
dir=$2
timeout_s=${3:-60}

stop_pid_file() {
  local pid_file=$1
  [ -s "$pid_file" ] || return 0
  local pid
  pid=$(cat "$pid_file")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pid_file"
}

stop_all() {
  stop_pid_file "$dir/slurmd.pid"
  stop_pid_file "$dir/slurmctld.pid"
  stop_pid_file "$dir/munged.pid"
}

# A TCP port that nothing listens on, in the range Slurm leaves free by default.
free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 20000))
    if ! ss -Htln "sport = :$port" 2>/dev/null | grep -q .; then echo "$port"; return 0; fi
  done
  return 1
}

case "$action" in
  stop)
    [ -d "$dir" ] || exit 0
    stop_all
    exit 0 ;;
  start) ;;
  *) usage ;;
esac

for program in munged mungekey slurmctld slurmd sbatch sinfo; do
  if ! command -v "$program" >/dev/null && [ ! -x "/usr/sbin/$program" ]; then
    echo "slurm_one_node: $program is not installed (Debian packages munge, slurm-wlm)" >&2
    exit 2
  fi
done
export PATH="$PATH:/usr/sbin"

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
chmod 700 "$dir/munge"

fail() {
  echo "slurm_one_node: $1" >&2
  for log in "$dir/log/munged.log" "$dir/log/slurmctld.log" "$dir/log/slurmd.log"; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 15 "$log" >&2; }
  done
  stop_all
  exit 3
}

# munge: a fresh key, a socket and a pid file of this cluster's own.
[ -s "$dir/munge/munge.key" ] || mungekey --create --keyfile="$dir/munge/munge.key" 2>/dev/null ||
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 600 "$dir/munge/munge.key"
socket="$dir/munge/munge.socket"
munged --force --key-file="$dir/munge/munge.key" --socket="$socket" --pid-file="$dir/munged.pid" \
  --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" || fail "munged did not start"

host=$(hostname -s)
ctld_port=$(free_port) || fail "no free port for slurmctld"
slurmd_port=$(free_port) || fail "no free port for slurmd"
cpus=$(nproc)
memory_mb=$(awk '/MemTotal/ { printf "%d", $2 / 1024 * 0.8 }' /proc/meminfo)

cat > "$dir/slurm.conf" <<CONF
ClusterName=pathscore-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
KillWait=5
Waittime=0
MaxArraySize=10001
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory_mb State=UNKNOWN
PartitionName=batch Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

cat > "$dir/env" <<ENV
export SLURM_CONF='$dir/slurm.conf'
export PATH="\$PATH:/usr/sbin"
ENV
export SLURM_CONF="$dir/slurm.conf"

slurmctld -f "$dir/slurm.conf" -i || fail "slurmctld did not start"
slurmd -f "$dir/slurm.conf" || fail "slurmd did not start"

deadline=$((SECONDS + timeout_s))
while [ $SECONDS -lt $deadline ]; do
  state=$(sinfo -h -N -o '%t' 2>/dev/null | head -n 1 || true)
  case "$state" in
    idle*) echo "slurm_one_node: node $host idle (slurmctld port $ctld_port, slurmd port $slurmd_port)"; exit 0 ;;
  esac
  for pid_file in munged.pid slurmctld.pid slurmd.pid; do
    if [ -s "$dir/$pid_file" ] && ! kill -0 "$(cat "$dir/$pid_file")" 2>/dev/null; then
      fail "${pid_file%.pid} stopped"
    fi
  done
  sleep 0.5
done
fail "the node did not become idle within $timeout_s s (last state: ${state:-none})"
