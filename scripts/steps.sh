# Sourced by the set-up, demo and test scripts: each step prints one line, and what its
# commands print goes to a log of its own in $log_dir, whose tail is shown when it fails.
# The logs go into the build folder ($BUILD, else build).
case ${BUILD:-build} in
  /*) log_dir=${QUIRNET_LOG_DIR:-$BUILD/logs} ;;
  *) log_dir=${QUIRNET_LOG_DIR:-$PWD/${BUILD:-build}/logs} ;;
esac
mkdir -p -- "$log_dir"

# step NAME LABEL COMMAND [ARG...]: runs the command with its output in $log_dir/NAME.log.
step() {
  local name=$1 label=$2 status=0
  shift 2
  printf '%s ... ' "$label"
  "$@" >"$log_dir/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo ok
  else
    echo "FAILED (status $status)"
    echo "--- the end of $log_dir/$name.log:"
    tail -n 40 -- "$log_dir/$name.log"
  fi
  return "$status"
}
