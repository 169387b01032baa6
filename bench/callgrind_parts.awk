# Reads one callgrind dump of the export benchmark and prints where its
# instructions went:
#   total=<all> plugin=<the plug-in's own code> format=<the host's FilePrintf>
#   scans=<the host's register scans> floorformat=<the floor's snprintf>
# plugin is the cost of the plug-in's own instructions (its thunks included);
# format and scans are what the plug-in's calls of those host services cost
# with everything they called; floorformat is the same for the floor's calls
# of snprintf. Set plugin_object to the plug-in's file name. The stand-in
# exports each fixed-argument service through a wrapper, Abandonable<name>,
# that calls the service: a call of either is the service's.
#
# The dump names each object and function once, with a number in brackets,
# and by the number alone after that; cob= and cfn= name the target of the
# next call, whose following cost line is the call's inclusive cost.
function named(line, table,    id, rest) {
  rest = substr(line, index(line, "=") + 1)
  if (rest ~ /^\([0-9]+\)/) {
    id = substr(rest, 2, index(rest, ")") - 2)
    rest = substr(rest, index(rest, ")") + 1)
    sub(/^ /, "", rest)
    if (rest != "") table[id] = rest
    return table[id]
  }
  return rest
}
BEGIN { total = 0; plugin = 0; format = 0; scans = 0; floorformat = 0 }
/^totals:/ { total = $2; next }
/^ob=/ { ob = named($0, objects); next }
/^cob=/ { cob = named($0, objects); next }
/^fn=/ { fn = named($0, functions); next }
/^cfn=/ { cfn = named($0, functions); next }
/^calls=/ { call = 1; next }
/^[0-9+*-]/ {
  cost = $2 + 0
  inPlugin = index(ob, plugin_object) > 0
  if (call) {
    target = cob != "" ? cob : ob
    if (inPlugin && cfn == "FilePrintf") format += cost
    if (inPlugin && cfn ~ /^(Abandonable)?(PrepareRegisterKey|GetItemRegister|ScanBegin|ScanNext|ScanEnd)$/) scans += cost
    if (fn ~ /floorRun/ && cfn ~ /^snprintf$/) floorformat += cost
    call = 0
    cob = ""
    next
  }
  if (inPlugin) plugin += cost
}
END {
  printf "total=%d plugin=%d format=%d scans=%d floorformat=%d\n", total, plugin, format, scans, floorformat
}
