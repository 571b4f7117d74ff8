tccom001 TCRT
tccom001 RINS 0 -i
=tccom001.cuno = c1
=tccom001.name = Adams
=tccom001.kind = 5
tccom001 RINS 0 -i
=tccom001.cuno = c2
=tccom001.kind = 1
tccom001 DCOMMIT
