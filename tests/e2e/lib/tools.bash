# Shared by the save-data tools' end-to-end scripts (sourced after common.bash).

# The copy programs of GAME's tools still running, one pid a line. A copy that a tool
# starts runs under this name from before the tool ends until the copy ends.
copies_running() { # game
  local want="$1/tools/XCOPY" line
  while IFS= read -r line; do
    if [ "${line#* }" = "$want" ]; then echo "${line%% *}" | cut -d/ -f3; fi
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h %l\n' 2>/dev/null)
}

# Until every copy that GAME's tools started has ended (at most 120 s).
wait_copies() { # game
  local deadline=$((SECONDS + 120))
  while [ -n "$(copies_running "$1")" ]; do
    [ $SECONDS -lt $deadline ] || fail "the copies of $1 did not end"
    sleep 0.05
  done
}

folder_is() { # folder names...: it holds exactly these
  local want have
  want=$(printf '%s\n' "${@:2}" | sort)
  have=$(ls -A "$1" | sort)
  [ "$have" = "$want" ] || fail "${1#"$T"/} holds [$have], not [$want]"
}
