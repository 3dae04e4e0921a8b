# Types a command line and a Tab into an interactive zsh (under zpty) and
# prints what the completion showed, terminal controls removed.
#   zsh -f tests/package/zsh-complete.zsh FPATH-DIR PATH-DIR 'korvane press '
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PATH=$2:\$PATH"
zpty -w shell "PROMPT='%% '; zstyle ':completion:*:descriptions' format '<%d>'"
zpty -w -n shell "$3"$'\t'
local out chunk
for i in {1..40}; do
  if zpty -r -t shell chunk 2>/dev/null; then out+=$chunk; else sleep 0.05; fi
done
zpty -d shell
print -r -- "$out" | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g'
