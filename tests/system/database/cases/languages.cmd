* The text of a new row is in the user's language, and an update keeps the value whole.
tcitm001 TCRT
tcitm001 RINS 0 -i
=tcitm001.item = i1
=tcitm001.dsca = Bolt
tcitm001 DCOMMIT
tcitm001 RFIRST* 0 -c
ctcitm001.dsca = Bolt
tcitm001 RUPD 0 -i
=tcitm001.dsca = Nut
tcitm001 DCOMMIT
tcitm001 RFIRST 0 -p
