-- 75088

select @VALIDCNT_NULL = count(*) from inserted
where inserted.SENDER_ID IS NULL
select @VALIDCNT_0 = count(*) from inserted, MEDECINS
where inserted.SENDER_TYPE = 0 and inserted.SENDER_ID = MEDECINS.MEDECINS_ID
select @VALIDCNT_1 = count(*) from inserted, PATIENTS
where inserted.SENDER_TYPE = 1 and inserted.SENDER_ID = PATIENTS.PATIENTS_ID
if @VALIDCNT_0 + @VALIDCNT_1 + @VALIDCNT_NULL != @NUMROWS
begin
  select @ERRNO = 50001,
  @ERRMSG = 'Cannot INSERT MSG_MESSAGES because MEDECINS or PATIENTS does not exist.'
  goto error
end

