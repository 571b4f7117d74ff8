Instructions from programm: /work/wt/architect/bench/vm/programs/sieve.src

    0	F_JSR_0P   __initialize_object
    3	F_JSR_0P   main
    6	JSR_0P_B   exit

function __initialize_object:
    8	SUB_TEXT   size(8) funnr <1>
   15	RET     
   16	SUB_LINK   0 arguments, 0 locals, 0 externs/global/statics:

function message:
   26	SUB_TEXT   size(13) funnr <2>
   33	PUSH_B     message.text
   35	JSR_P_B    vek.mesg$   1
   38	RET     
   39	SUB_LINK   1 arguments, 0 locals, 0 externs/global/statics:
		   (ref)     message.text

function main:
   51	SUB_TEXT   size(123) funnr <0>
   58	PUSH_B     main.pass
   60	PUSHBYTE   1
   62	MOVE    
   63	F_BRA      158
   65	PUSH_B     main.i
   67	PUSHBYTE   2
   69	MOVE    
   70	F_BRA      83
   72	PUSH_B     main.i
   74	POFF       is.prime
   77	PUSHBYTE   1
   79	MOVE    
   80	X_INCR     main.i
   83	PUSH_B     main.i
   85	PUSHLONG   100000
   90	B_CBLE     72
   92	PUSH_B     main.i
   94	PUSHBYTE   2
   96	MOVE    
   97	F_BRA      146
   99	PUSH_B     main.i
  101	POFF       is.prime
  104	PUSHBYTE   1
  106	F_CBNE     143
  108	X_INCR     main.count
  111	PUSH_B     main.multiple
  113	TXY_ADD    main.i   main.i
  118	MOVE    
  119	PUSH_B     main.multiple
  121	PUSHLONG   100000
  126	F_CBGT     143
  128	PUSH_B     main.multiple
  130	POFF       is.prime
  133	PUSHBYTE   0
  135	MOVE    
  136	XXY_ADD    main.multiple   main.i
  141	B_BRA      119
  143	X_INCR     main.i
  146	PUSH_B     main.i
  148	PUSHLONG   100000
  153	B_CBLE     99
  155	X_INCR     main.pass
  158	PUSH_B     main.pass
  160	PUSHBYTE   100
  162	B_CBLE     65
  164	PUSH_B     main.count
  166	JSR_B      str$   1
  169	B_JSR_P    message   1
  173	RET     
  174	SUB_LINK   0 arguments, 4 locals, 1 externs/global/statics:
		   (loc)     main.multiple
		   (loc)     main.count
		   (loc)     main.i
		   (loc)     main.pass
		   (global)  is.prime
