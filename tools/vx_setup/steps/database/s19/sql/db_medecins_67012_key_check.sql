if Exists(select medecins_id from inserted where medecins_id <= 0)
begin
  raiserror 50001 'Cannot assign PrimaryKey MEDECINS.MEDECINS_ID to negative value.'
  rollback transaction
  return
end
