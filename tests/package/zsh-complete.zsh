# Types a command line and a Tab into an interactive zsh (under zpty) and
# prints what the completion showed, terminal controls removed.
#   zsh -f tests/package/zsh-complete.zsh FPATH-DIR PATH-DIR 'korvane press '
# A key bound after the Tab prints an end mark once zsh has drawn the
# completion (keys are handled in order), so the script waits for that mark,
# however slow the machine, and gives up only after KORVANE_ZSH_SECONDS
# (default 60), printing what it saw by then and exiting 1.
zmodload zsh/zpty zsh/datetime
zpty shell zsh -f -i
zpty -w shell "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PATH=$2:\$PATH"
zpty -w shell "PROMPT='%% '; zstyle ':completion:*:descriptions' format '<%d>'"
# The mark is put together when the widget runs, so that zsh's echo of this
# line does not already hold it.
zpty -w shell 'korvane-end-mark() { print -rn -- $'"'"'\n'"'"'"${(U):-korvane-completion-shown}" }; zle -N korvane-end-mark; bindkey "^X^E" korvane-end-mark'
zpty -w -n shell "$3"$'\t'$'\x18\x05'
local mark=KORVANE-COMPLETION-SHOWN out chunk
local -F deadline=$(( EPOCHREALTIME + ${KORVANE_ZSH_SECONDS:-60} ))
while [[ $out != *$mark* ]]; do
  if (( EPOCHREALTIME > deadline )); then
    zpty -d shell
    print -ru2 -- "zsh-complete: no completion within ${KORVANE_ZSH_SECONDS:-60} s; zsh showed:"
    print -ru2 -- "$out"
    exit 1
  fi
  if zpty -r -t shell chunk 2>/dev/null; then out+=$chunk; else sleep 0.05; fi
done
zpty -d shell
print -r -- "${out%%$mark*}" | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g'
