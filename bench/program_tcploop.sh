#!/bin/bash
# The TCP loop's speed in the program itself, as a user has it: Xvfb with
# openbox, three monitors docked in a 1600 x 970 main window, 50 MB of random
# bytes between two socat peers, both ways at once or one way (local client
# to remote server). Prints
#   "<both|one> EACHWAY <MB/s> IDENTICAL <yes|no> GUITICKS <n> LOAD <1-min load>"
# GUITICKS: the CPU time of the program's GUI thread during the transfer, in
# clock ticks (1/100 s): what the relay cost it, whatever the machine's load.
#   program_tcploop.sh <trovik executable> <work folder> [both|one]
# Needs: Xvfb, openbox, xdotool, socat, x11-utils (apt-get install them).
BIN=$1; D=$2; N=50000000; MODE=${3:-both}
for c in Xvfb openbox xdotool socat xdpyinfo; do command -v $c >/dev/null || { echo "missing $c: apt-get install xvfb openbox xdotool socat x11-utils" >&2; exit 1; }; done
mkdir -p $D/cfg/Kivaron; rm -f $D/srv_in $D/cli_in $D/srv_out $D/cli_out
[ -f $D/a.bin ] || head -c $N /dev/urandom > $D/a.bin
[ -f $D/b.bin ] || head -c $N /dev/urandom > $D/b.bin
PIDS=""
cleanup(){ exec 3>&- 4>&- 2>/dev/null; for p in $PIDS; do kill $p 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
for n in $(seq 140 199); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISP=:$n; break; }; done
Xvfb $DISP -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & PIDS="$PIDS $!"
export DISPLAY=$DISP
for i in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & PIDS="$PIDS $!"; sleep 0.8
SP=$((21500 + RANDOM % 400)); LP=$((SP + 500))
mkfifo $D/srv_in $D/cli_in
timeout 300 socat -b 131072 TCP-LISTEN:$SP,reuseaddr,bind=127.0.0.1 STDIO < $D/srv_in > $D/srv_out & PIDS="$PIDS $!"
exec 3> $D/srv_in
printf '%s\r\nInterfaceType=TCP Loop\r\nTcpLSsPort=%s\r\nTcpLCsPort=%s\r\nTcpLCsAddress=127.0.0.1\r\n' '**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****' $LP $SP > $D/p.zpf
XDG_CONFIG_HOME=$D/cfg QT_QPA_PLATFORM=xcb timeout 300 $BIN $D/p.zpf +OpenPort > $D/log 2>&1 & PIDS="$PIDS $!"; TPID=$!
for i in $(seq 300); do WIN=$(xdotool search --onlyvisible --name '^Trovik' 2>/dev/null | head -1); [ -n "$WIN" ] && break; sleep 0.1; done
sleep 1.5
xdotool windowmove $WIN 0 0 windowsize $WIN 1600 970; sleep 1
# Show the ANSI and hex monitors from the tool bar.
xdotool mousemove 344 53 click 1; sleep 1; xdotool mousemove 370 53 click 1; sleep 1.5
for i in $(seq 200); do ss -tnH state established "( sport = :$SP )" | grep -q . && break; sleep 0.05; done
timeout 300 socat -b 131072 STDIO TCP:127.0.0.1:$LP < $D/cli_in > $D/cli_out & PIDS="$PIDS $!"
exec 4> $D/cli_in
for i in $(seq 200); do ss -tnH state established "( sport = :$LP )" | grep -q . && break; sleep 0.05; done
sleep 1
TRP=$(pgrep -P $TPID); gticks(){ awk '{print $14+$15}' /proc/$TRP/task/$TRP/stat; }; g0=$(gticks)
t0=$(date +%s%N)
cat $D/a.bin >&4 & PIDS="$PIDS $!"
[ $MODE = both ] && { cat $D/b.bin >&3 & PIDS="$PIDS $!"; }
ts=""; tc=""
while :; do now=$(date +%s%N)
  [ -z "$ts" ] && [ $(stat -c %s $D/srv_out) -ge $N ] && ts=$now
  [ -z "$tc" ] && { [ $MODE = one ] || [ $(stat -c %s $D/cli_out) -ge $N ]; } && tc=$now
  [ -n "$ts" ] && [ -n "$tc" ] && break
  [ $(( (now-t0)/1000000000 )) -ge 200 ] && break
  sleep 0.02
done
last=$ts; [ -n "$tc" ] && [ -n "$ts" ] && [ $tc -gt $ts ] && last=$tc
same=no; cmp -s $D/srv_out $D/a.bin && { [ $MODE = one ] || cmp -s $D/cli_out $D/b.bin; } && same=yes
GUI=$(( $(gticks) - g0 ))
[ -n "$ts" ] && [ -n "$tc" ] && echo "$MODE EACHWAY $(awk -v a=$last -v b=$t0 'BEGIN{printf "%.1f", 50/((a-b)/1e9)}') IDENTICAL $same GUITICKS $GUI LOAD $(cut -d' ' -f1 /proc/loadavg)" || echo "EACHWAY 0 IDENTICAL $same"
