-- 75094

select @VALIDCNT_0 = count(*) from inserted, MEDECINS
where inserted.USER_TYPE = 0 and inserted.USER_ID = MEDECINS.MEDECINS_ID
select @VALIDCNT_1 = count(*) from inserted, PATIENTS
where inserted.USER_TYPE = 1 and inserted.USER_ID = PATIENTS.PATIENTS_ID
if @VALIDCNT_0 + @VALIDCNT_1 != @NUMROWS
begin
  select @ERRNO = 50001,
  @ERRMSG = 'Cannot INSERT MSG_RECEIVING because MEDECINS or PATIENTS does not exist.'
  goto error
end
