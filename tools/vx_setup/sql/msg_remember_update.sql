update MSG_RECEIVING set READED = 0, READ_DATE_TIME = null, REMEMBER_ON = null
where REMEMBER_ON is not null and REMEMBER_ON <= getdate()
