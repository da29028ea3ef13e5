-- One address asked again and again (the address and headers wrk is given);
-- the answers are not read by the script, so wrk skips parsing them.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "common.lua")
