insert ST_TLOG(ST_TLOG_ID, WHAT) select ST_TRG_ID + 2000, 'update' from inserted
