# The figures every bench script prints; sourced, not run.

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The median of field $2 (space-separated) of the file $1.
column() { cut -d' ' -f"$2" "$1" | median; }
# $1 over $2 with two decimals, 0 when $2 is not above 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf("%.2f", (b > 0) ? a / b : 0)}'; }
