CREATE PROCEDURE spSendPatientQuery
  @pID int,
  @UsrID int
AS
  SET @pID = 0
